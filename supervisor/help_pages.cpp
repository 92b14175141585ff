// The seven help pages and the paging through them. Texts are code page
// 437: 82h is e acute, 85h a grave, 88h e circumflex; e acute is written in
// octal (\202) where a letter that is also a hexadecimal digit follows.
#include "config/numbers.h"
#include "supervisor/supervisor_pages.h"

uint8_t HelpPage = 1;

namespace {

struct HelpLine {
  uint8_t Row;
  const char* Text;  // at column 1
};

struct HelpPageText {
  const char* Heading;  // on row 4
  uint8_t HeadingColumn;
  uint8_t LineCount;
  HelpLine Lines[7];
};

const char kComHeading[] = "--- Les COM ---";

const HelpPageText HelpPages[HelpPageCount] = {
    {"--- G\x82n\x82ralit\x82s ---",
     11,
     6,
     {{6, "Ce logiciel fonctionne avec le"},
      {7, "principe des fen\x88tres."},
      {8, "Cette fen\x88tre \"SUPERVISEUR\" permet"},
      {9, "de g\x82rer l'environement."},
      {10, "Les autres fen\x88tres symbolisent les"},
      {11, "ports s\x82ries activ\x82s (ou declar\x82s)."}}},
    {"--- Fen\x88tres ---",
     12,
     6,
     {{6, "[ALT]+[X]/[Q] : Quitter le programme"},
      {7, "[ALT]+[?] : Activation d'une fen\x88tre"},
      {8, "([ALT]+[0] : pour le \"SUPERVISEUR\")"},
      {9, "[ALT]+[F3] : Desactiver une fen\x88tre"},
      {10, "[Shift]+[Cursor] : D\x82place"},
      {11, "[Shift]+[PgUp]/[PgDn] : Avant/arri\x82re"}}},
    {kComHeading,
     13,
     6,
     {{6, "[Cursor] : Deplacement sur un champ"},
      {7, "[PgUp]/[PgDn] : Modifier champ"},
      {9, "UART: Adresse des registres s\x82ries"},
      {10, "IRQ : IRQ utilisable"},
      {11, "BAUD: Vitesse de communication"},
      {12, "PAR.: Parit\x82"}}},
    {kComHeading,
     13,
     6,
     {{6, "DATA: Longueur donn\202es"},
      {7, "STOP: Nombre de bits"},
      {8, "BRK : Emission d'un signal BREAK"},
      {9, "DTR : Pr\x88t \x85 recevoir"},
      {10, "RTS : Pr\x88t \x85 emettre"},
      {11, "OUT1: ???"}}},
    {kComHeading,
     13,
     6,
     {{6, "OUT2: Activation des interruptions"},
      {7, "LOOP: Bouclage du circuit"},
      {8, "CLOSE/OPEN : Ferme/Ouvre la com."},
      {9, "OUT : Envoi un flux de car. continu"},
      {10, "   (Ou taper une touche quelconque,"},
      {11, "    son code ASCII sera envoy\x82)."}}},
    {kComHeading,
     13,
     7,
     {{6, "RDA : Donn\202e pr\x88te"},
      {7, "OVRN: Erreur: donn\202e ecras\202e"},
      {8, "PAR.: Erreur: parit\x82"},
      {9, "FRA.: Erreur: bit stop"},
      {10, "BRK : Erreur: signal BREAK"},
      {11, "THRE: Sortie pr\x88te"},
      {12, "TSRE: Transmission achev\x82"}}},
    {kComHeading,
     13,
     6,
     {{6, "TOUT: \"Time Out\" ou inutilis\x82"},
      {7, "CTS : Modem pr\x88t \x85 emettre"},
      {8, "DSR : Modem pr\x88t \x85 recevoir"},
      {9, "RING: D\x82tection sonnerie"},
      {10, "DCD : D\x82tection de porteuse"},
      {11, "IN  : Reception des donn\202es"}}},
};

}  // namespace

void DrawHelpPage() {
  const HelpPageText& page = HelpPages[HelpPage - 1];
  DrawPageHeading(" Aide ", 17);
  SupervisorWindow.SetStyle(kStyleEmphasised);
  SupervisorWindow.WriteAt(page.HeadingColumn, 4, page.Heading);
  for (uint8_t i = 0; i < page.LineCount; ++i) {
    SupervisorWindow.WriteAt(1, page.Lines[i].Row, page.Lines[i].Text);
  }
  SupervisorWindow.SetStyle(kStylePlain);
  SupervisorWindow.WriteAt(12, 13, "[PgDn] --- [PgUp]");
  // Two places for each number, so the counter keeps its five columns.
  ShortString counter = NumberText(HelpPage, 2);
  AppendChar(counter, '/');
  Append(counter, NumberText(HelpPageCount, 2));
  SupervisorWindow.WriteAt(34, 13, counter);
}

void FirstHelpPage() {
  HelpPage = 1;
  DrawHelpPage();
}

void PreviousHelpPage() {
  if (HelpPage <= 1) return;
  --HelpPage;
  DrawHelpPage();
}

void NextHelpPage() {
  if (HelpPage >= HelpPageCount) return;
  ++HelpPage;
  DrawHelpPage();
}

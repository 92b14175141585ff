#include "driver/irq_table.h"

IrqSlot IrqSlots[kIrqLines];

const Platform::InterruptBody IrqStubTable[kIrqLines - 1] = {
    &IrqStub<1>,  &IrqStub<2>,  &IrqStub<3>,  &IrqStub<4>,  &IrqStub<5>,
    &IrqStub<6>,  &IrqStub<7>,  &IrqStub<8>,  &IrqStub<9>,  &IrqStub<10>,
    &IrqStub<11>, &IrqStub<12>, &IrqStub<13>, &IrqStub<14>, &IrqStub<15>,
};

# The screen needs only the settings record of config/ and the simulated PC.
set(TEST_LINKS korvalis_screen korvalis_config korvalis_sim)

set(TEST_LINKS korvalis_sim)

set(TEST_LINKS korvalis_driver korvalis_sim)

set(TEST_LINKS korvalis_config korvalis_sim)

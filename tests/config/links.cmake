set(TEST_LINKS korvalis_config)

message(STATUS "windows tests")

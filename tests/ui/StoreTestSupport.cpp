// The database tests' helpers, built into this test program as well: the
// results table, the search field and the metadata panel are tested against
// the stand-in server. Compiled once here for every ui test.
#include "database/driver/MongodTestServer.cpp"
#include "database/server/DatabaseTestSupport.cpp"

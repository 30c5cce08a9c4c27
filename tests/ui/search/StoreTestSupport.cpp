// The database tests' helpers, built into this test program as well: the
// search field and the metadata panel are tested against the stand-in server.
#include "database/driver/MongodTestServer.cpp"
#include "database/server/DatabaseTestSupport.cpp"

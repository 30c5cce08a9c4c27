// The database tests' helpers, built into this test program as well: the
// scanner is tested against the stand-in server in the same way.
#include "database/driver/MongodTestServer.cpp"
#include "database/server/DatabaseTestSupport.cpp"

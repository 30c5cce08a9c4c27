// The ui tests start the stand-in database server with the database tests'
// own helper, compiled into this executable too.
#include "database/driver/MongodTestServer.cpp"

#include "cloud/account/URIHandler.h"

#include "cloud/account/SharedInstance.h"

URIHandler::URIHandler() = default;

URIHandler::~URIHandler() { SharedInstance<URIHandler>::instanceDeleted (this); }

URIHandler* URIHandler::getInstance() { return SharedInstance<URIHandler>::get(); }

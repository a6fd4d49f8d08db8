#include "platform/icommunicationgraphicalserver.h"

ICommunicationGraphicalServer::~ICommunicationGraphicalServer() = default;

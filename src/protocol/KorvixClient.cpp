/*
 * Writes the fixed client identity as the four-member object sent under "client", with its keys in
 * this order.
 */
#include "protocol/KorvixClient.h"

#include "protocol/JsonWriting.h"

Json KorvixClient::toJson() const {
    Json o = Json::object();
    o["client_id"] = jsonwrite::string(clientId);
    o["client_name"] = jsonwrite::string(clientName);
    o["client_role"] = jsonwrite::string(clientRole);
    o["client_platform"] = jsonwrite::string(clientPlatform);
    return o;
}

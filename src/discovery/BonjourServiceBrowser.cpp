/*
 * Gives the abstract DNS-SD browser its defaulted destructor, defined out of line.
 */
#include "discovery/BonjourServiceBrowser.h"

BonjourServiceBrowser::~BonjourServiceBrowser() = default;

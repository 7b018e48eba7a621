// The reserved pseudo-field names that read and set message-level values
// ("#MSG-LENGTH", the envelope's source, destination, fail word, ...). They
// are not document fields: looking one up gives a CONSTANT definition from
// the fixed table of model/host_header.h, and their field instances never
// contribute bytes.
#pragma once

#include "model/host_header.h"

// ATTACH values read into the attachment kind they hold.
#pragma once

#include "icalendar/ICAttachment.h"

// An ICURLAttachment for a URI, an ICBinaryAttachment for inline data, or null (a malformed URI,
// or inline data above the size limit).
ICAttachmentPtr attachmentWithProperty(icalproperty *p);
// The same for a libical attachment value (borrowed).
ICAttachmentPtr attachmentWithIcalAttach(icalattach *a);

// ATTACH values read into the attachment kind they hold.
#pragma once

#include "icalendar/ICAttachment.h"

// An ICURLAttachment for a URI, an ICBinaryAttachment for inline data, or null (a malformed URI,
// or inline data above the size limit).
ICAttachmentPtr attachmentWithProperty(icalproperty *p);
// The parameters of p other than VALUE and ENCODING (FMTTYPE, X-, ...), added to a's.
void keepAttachmentParameters(icalproperty *p, ICAttachment &a);
// The kind for a libical attachment value (borrowed), without parameters.
ICAttachmentPtr attachmentWithIcalAttach(icalattach *a);

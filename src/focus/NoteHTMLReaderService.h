// The Today view's note rendering: the notes area's note HTML reader behind INoteHTMLReader.
#pragma once

namespace NoteHTMLReaderService {
void registerShared();
} // namespace NoteHTMLReaderService

// The archive readers of every snapshot class, registered once before the first decode.
#pragma once

namespace bxcoding {
void registerSnapshotClasses();
}

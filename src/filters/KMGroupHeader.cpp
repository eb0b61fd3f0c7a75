/*
 * Compares and hashes section headers by name alone, so their children never matter.
 */
#include "filters/KMGroupHeader.h"

#include <QHash>

bool KMGroupHeader::isEqual(const KMGroupNode *other) const
{
    const auto *header = dynamic_cast<const KMGroupHeader *>(other);
    return header && header->m_name == m_name;
}

size_t KMGroupHeader::hash() const { return qHash(m_name); }

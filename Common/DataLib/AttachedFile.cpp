/*
 * Stamps each new attached-file record with the current time from Clock::now() at construction.
 */
#include "Common/DataLib/AttachedFile.h"

#include "Common/DataLib/Clock.h"

AttachedFile::AttachedFile(DataLib* owner) : DataObject(owner, KIND_FILE)
{
    setDateCreated(Clock::now());
}

AttachedFile::~AttachedFile() = default;

const char* AttachedFile::moduleName() const
{
    return "Common\\DataLib\\DataLib";
}

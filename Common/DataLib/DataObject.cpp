/*
 * Base behaviour shared by the archive's records: checked setters store a value and then tell the
 * owner, while failures go to the record's own diagnostics and come back as the return code.
 */
#include "Common/DataLib/DataObject.h"

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"

DataObject::DataObject(DataLib* owner, ObjectKind kind) : m_owner(owner), m_kind(kind)
{
    if (owner)
        setLogFilePath(owner->logFilePath());
}

// The copy has the same identifier as its source, and the owner is not told of it.
DataObject::DataObject(const DataObject& other)
    : Diagnostics(other.logFilePath()), m_owner(other.m_owner), m_kind(other.m_kind),
      m_dateCreated(other.m_dateCreated), m_dateLastModified(other.m_dateLastModified), m_name(other.m_name),
      m_id(other.m_id)
{
}

DataObject::~DataObject() = default;

void DataObject::setOwner(DataLib* owner)
{
    m_owner = owner;
    // With a null owner the old log path stays, so later failures still reach that log.
    if (owner)
        setLogFilePath(owner->logFilePath());
}

int DataObject::setId(int32_t id)
{
    if (id < 1)
        return fail(DL_BAD_ID, __LINE__);
    const int32_t oldId = m_id;
    m_id = id;
    // Runs after the store, so the owner finds the new identifier in the record and gets the old
    // one as argument; setting an unchanged identifier notifies nobody.
    if (m_owner && oldId != id)
        m_owner->noteIdChanged(this, oldId);
    return DL_OK;
}

int DataObject::setName(const DLString& name)
{
    if (name.isEmpty())
        return fail(DL_EMPTY_NAME, __LINE__);
    m_name = name;
    markModified();
    return DL_OK;
}

void DataObject::touch()
{
    m_dateLastModified = Clock::now();
}

void DataObject::markModified() const
{
    if (m_owner)
        m_owner->markModified();
}

int DataObject::fail(int code, int line)
{
    return reportError(code, moduleName(), line);
}

int DataObject::failText(int code, const DLString& description, int line)
{
    return reportErrorText(code, description, moduleName(), line);
}

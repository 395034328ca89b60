#pragma once

// Small archives built case by case: categories and items by name, with the
// identifiers handed out by the archive.

#include <QString>

#include <cstdint>
#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "app/TextConversion.h"
#include "tests/app/AppTestSupport.h"

namespace apptest {

class ArchiveBuilder {
public:
    // A new archive with the built-in forms; categories and items use the
    // first form with a text box. False when that failed.
    bool start()
    {
        if (m_lib.newArchive(true, dl("English (Default)"), 156, "XMLFORMS") != 0 || m_lib.forms().empty())
            return false;
        for (const auto& form : m_lib.forms()) {
            for (const auto& field : form->fields()) {
                if (field->type() == FIELD_TEXTBOX && m_textField == 0) {
                    m_form = form.get();
                    m_textField = field->id();
                }
            }
        }
        return m_form != nullptr;
    }
    // The new category's identifier, or 0 on failure.
    int32_t category(int32_t parent, const QString& name, int icon = 8)
    {
        auto category = std::make_unique<Category>(&m_lib);
        const int32_t id = m_lib.newId(1);
        if (category->setId(id) != 0 || category->setName(toDLString(name)) != 0)
            return 0;
        category->setParent(parent);
        category->setIcon(icon);
        category->setDefaultForm(m_form->id());
        if (category->setProtection(0, false) != 0 || m_lib.insertObject(category) != 0)
            return 0;
        return id;
    }
    // The new item's identifier, or 0 on failure. A value goes into the
    // form's first text box; with created (0 or more) the item was made
    // then and last changed an hour later.
    int32_t item(int32_t category, const QString& name, const QString& value = QString(), int32_t created = -1)
    {
        auto item = std::make_unique<Item>(&m_lib);
        const int32_t id = m_lib.newId(2);
        if (item->setId(id) != 0 || item->setName(toDLString(name)) != 0)
            return 0;
        item->setCategory(category);
        item->setForm(m_form->id());
        item->setIcon(26);
        if (item->setProtection(0) != 0)
            return 0;
        if (!value.isEmpty() && item->setValue(m_textField, toDLString(value)) != 0)
            return 0;
        if (created >= 0) {
            item->setDateCreated(created);
            item->setDateLastModified(created + 3600);
        }
        return m_lib.insertObject(item) == 0 ? id : 0;
    }
    // The form of the categories and items (after start()).
    const Form& form() const { return *m_form; }
    bool save(const QString& path) { return m_lib.saveArchiveAs(toDLString(path)) == 0; }

private:
    DataLib m_lib;
    const Form* m_form = nullptr;
    int32_t m_textField = 0;
};

} // namespace apptest

// libFuzzer target for the XML parser layer: any input must end in success or
// in exactly one error event, without crashing, hanging or running out of
// memory; events must nest properly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/XmlHandler.h"
#include "Common/DataLib/XmlParser.h"

namespace {

class Checker : public XmlHandler {
public:
    int startElement(const DLString& name, const std::vector<XmlAttribute>&) override
    {
        m_open.push_back(name);
        return m_open.size() > 50000 ? kStop : kContinue;
    }
    int endElement(const DLString& name) override
    {
        if (m_open.empty() || m_open.back() != name)
            std::abort();
        m_open.pop_back();
        return kContinue;
    }
    int characters(const DLString& text) override
    {
        if (text.isEmpty() || m_open.empty())
            std::abort();
        return kContinue;
    }
    void error(const XmlError&) override { ++errors; }

    int errors = 0;

private:
    std::vector<DLString> m_open;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<XmlParser> parser = XmlParser::create();
    Checker checker;
    const int result = parser->parse(data, size, checker);
    if ((result == DL_OK) != (checker.errors == 0) || checker.errors > 1)
        std::abort();
    return 0;
}

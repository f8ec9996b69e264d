/*
 * Wraps a pugixml document for reading API answers by XPath. The constructor parses the text as
 * UTF-8 and keeps the tree only when it parsed, has a root element and stays within maxDepth;
 * otherwise the document is reset, so every query finds nothing. Every query catches pugixml's
 * XPath exception and returns false or an empty result, so a malformed path never throws. Texts
 * are gathered by elementText.
 */
#include "xml_answer.h"

#include <pugixml.hpp>

namespace {

// The text of an element as the DOM gives it: all character data inside it, nested elements included.
QString elementText(const pugi::xml_node &node)
{
    QString text;
    // The recursion is bounded because the constructor refuses documents deeper than maxDepth.
    for (const pugi::xml_node &child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
        else if (child.type() == pugi::node_element)
            text += elementText(child);
    }
    return text;
}

// No answer of the service nests deeper than this; deeper documents are refused before anything walks them
// (the XPath selection and the text gathering recurse).
constexpr int maxDepth = 256;

// Walks the tree without recursion, whatever its depth.
bool nestsTooDeep(const pugi::xml_document &document)
{
    pugi::xml_node node = document.first_child();
    // Pre-order walk counting the top-level node as depth 1; text nodes count as levels too. A
    // root with 256 nested elements beneath it puts the innermost one at 257, which is refused.
    int depth = 1;
    while (node) {
        if (depth > maxDepth)
            return true;
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        // Climbs until a next sibling exists. Past the top-level nodes, the parent chain ends in a
        // null node, which ends the outer loop.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
    return false;
}

} // namespace

XmlAnswer::XmlAnswer(const QString &text)
    : m_document(std::make_unique<pugi::xml_document>())
{
    const QByteArray bytes = text.toUtf8();
    const pugi::xml_parse_result result = m_document->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Resetting drops whatever was built before a parse error, so nothing of a refused text stays
    // readable.
    m_wellFormed = result && m_document->document_element() && !nestsTooDeep(*m_document);
    if (!m_wellFormed)
        m_document->reset();
}

XmlAnswer::~XmlAnswer() = default;

bool XmlAnswer::has(const char *path) const
{
    try {
        // A null match converts to false.
        return static_cast<bool>(m_document->select_node(path));
    } catch (const pugi::xpath_exception &) {
        return false;
    }
}

QString XmlAnswer::text(const char *path) const
{
    try {
        const pugi::xpath_node match = m_document->select_node(path);
        return match ? elementText(match.node()) : QString();
    } catch (const pugi::xpath_exception &) {
        return {};
    }
}

QStringList XmlAnswer::texts(const char *path) const
{
    QStringList result;
    try {
        for (const pugi::xpath_node &match : m_document->select_nodes(path))
            result << elementText(match.node());
    } catch (const pugi::xpath_exception &) {
    }
    return result;
}

QList<QStringList> XmlAnswer::childTexts(const char *path) const
{
    QList<QStringList> rows;
    try {
        for (const pugi::xpath_node &match : m_document->select_nodes(path)) {
            QStringList row;
            // Only element children count, so text between them is dropped. A match with none
            // still adds an empty row, keeping one row per match.
            for (const pugi::xml_node &child : match.node().children()) {
                if (child.type() == pugi::node_element)
                    row << elementText(child);
            }
            rows << row;
        }
    } catch (const pugi::xpath_exception &) {
    }
    return rows;
}

QList<QList<QPair<QString, QString>>> XmlAnswer::childElements(const char *path) const
{
    QList<QList<QPair<QString, QString>>> matches;
    try {
        for (const pugi::xpath_node &match : m_document->select_nodes(path)) {
            QList<QPair<QString, QString>> children;
            for (const pugi::xml_node &child : match.node().children()) {
                if (child.type() == pugi::node_element)
                    children.append({QString::fromUtf8(child.name()), elementText(child)});
            }
            matches << children;
        }
    } catch (const pugi::xpath_exception &) {
    }
    return matches;
}

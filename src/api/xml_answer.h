#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace pugi {
class xml_document;
}

// An API answer as an XML document, read by path ("//a/b" anywhere in the document). A text that is not
// well-formed XML gives an empty document.
class XmlAnswer final {
public:
    explicit XmlAnswer(const QString &text);
    ~XmlAnswer();
    XmlAnswer(const XmlAnswer &) = delete;
    XmlAnswer &operator=(const XmlAnswer &) = delete;

    bool isWellFormed() const { return m_wellFormed; }
    bool has(const char *path) const;
    // The text of the first match; empty when there is none.
    QString text(const char *path) const;
    // The texts of every match, in document order.
    QStringList texts(const char *path) const;
    // Each match's children's texts, in document order (a row per match).
    QList<QStringList> childTexts(const char *path) const;
    // Each match's child elements as name and text, in document order (a list per match).
    QList<QList<QPair<QString, QString>>> childElements(const char *path) const;

private:
    std::unique_ptr<pugi::xml_document> m_document;
    bool m_wellFormed = false;
};

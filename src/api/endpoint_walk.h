#pragma once

#include "api_context.h"

#include <QString>
#include <QStringList>

#include <functional>

class SignedApi;

// How one named request walks its endpoint list and how its failures read in the log.
struct WalkPlan {
    QString apiName;     // "BALANCE"
    QString defaultPath; // "/norvel/balance"
    const char *requiredNode = nullptr;
    QString listName;             // rotated to the endpoint that answered; empty for lists that never rotate
    QString failedPrefix;         // "Balance API failed. ("
    QString criticalCode;         // an "ERR:" answer
    QString badXmlCode;           // not well-formed
    QString invalidCode;          // the required node is missing
    QString blankCode;            // an empty answer
    bool compactXmlWords = false; // "),Bad XML" rather than "), Bad XML"

    // The four codes of a request family come in a row: refusal, bad XML, missing node, blank.
    void setCodes(int refusal)
    {
        criticalCode = QString::number(refusal);
        badXmlCode = QString::number(refusal + 1);
        invalidCode = QString::number(refusal + 2);
        blankCode = QString::number(refusal + 3);
    }
    bool separatorAfterBlank = true;
};

struct WalkResult {
    bool succeeded = false;
    QString answer;
    QString url;
};

// Tries the endpoints in order with the answer checks every request shares: "ERROR" or blank, then an "ERR:"
// refusal (which stops the walk), then bad XML, then the missing node. The endpoint that answered is moved to
// the front of its list. send makes the request to one endpoint and returns its answer.
WalkResult WalkEndpoints(ApiContext &context, const QStringList &urls, const WalkPlan &plan,
                         const std::function<QString(const QString &url)> &send);
// The same with signed requests.
WalkResult WalkEndpoints(ApiContext &context, SignedApi &signedApi, const QStringList &urls, const WalkPlan &plan);

#pragma once

#include "api_context.h"
#include "xml_answer.h"

#include <QString>
#include <QStringList>

#include <functional>

class SignedApi;

// What an answer that carries the required node means for the walk.
enum class WalkVerdict {
    Accept,  // the answer is the result
    TryNext, // the endpoint could not serve the request; the next one is tried
    Stop,    // the service refused the request: the walk ends without a result
};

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
    // Judges an answer that carries the required node; without it every such answer is accepted.
    std::function<WalkVerdict(const XmlAnswer &xml)> judge;
    // False for a request that must not be repeated at another endpoint once it may have reached the service
    // (it would be carried out twice): after such a failure the walk ends.
    bool retryAfterDelivery = true;
};

struct WalkResult {
    bool succeeded = false;
    QString answer;
    QString url;
    QString refusal; // the service's own words when it refused the request ("ERR:")
    // The walk ended at a request that may have been carried out although no answer came (only for plans that
    // do not retry after delivery).
    bool mayHaveBeenCarriedOut = false;
};

// Tries the endpoints in order with the answer checks every request shares: "ERROR" or blank, then an "ERR:"
// refusal (which stops the walk), then bad XML, then the missing node. The endpoint that answered is moved to
// the front of its list. send makes the request to one endpoint and returns its answer.
WalkResult WalkEndpoints(ApiContext &context, const QStringList &urls, const WalkPlan &plan,
                         const std::function<QString(const QString &url)> &send);
// The same with signed requests.
WalkResult WalkEndpoints(ApiContext &context, SignedApi &signedApi, const QStringList &urls, const WalkPlan &plan);

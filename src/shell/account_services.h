#pragma once

#include <QString>

#include <functional>

class CallHistoryService;
class CallerIdService;
class ContactBook;
class LineTestHost;
class LocalAgentsService;
class RechargeService;
class SmsService;

// The account services the tabs act through, and the header's balance they update.
struct AccountServices {
    RechargeService &recharge;
    CallHistoryService &history;
    SmsService &sms;
    CallerIdService &callerId;
    LocalAgentsService &localAgents;
    std::function<void(const QString &balance)> showBalance;
    // The provider offers its local agents in the program (the Add Funds tab's link).
    bool offerLocalAgents = false;
    // The user's spending limit per call (empty: none), and where a new one goes.
    std::function<QString()> spendingLimit;
    std::function<void(const QString &limit)> setSpendingLimit;
    // Whether the main window stays in the tray after the login (the user's choice), and where a change goes.
    std::function<bool()> startHidden;
    std::function<void(bool hidden)> setStartHidden;
    // A coupon was redeemed.
    std::function<void()> recharged;
    // "Test my line" on the Settings tab; null: no line test.
    LineTestHost *lineTest = nullptr;
    // The address book, when the provider offers it (null: "Coming Soon"), and how a contact's number is dialled.
    ContactBook *contacts = nullptr;
    std::function<void(const QString &number)> dialNumber;
};

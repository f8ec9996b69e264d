#pragma once

#include <QString>

#include <functional>

class CallHistoryService;
class CallerIdService;
class RechargeService;
class SmsService;

// The account services the tabs act through, and the header's balance they update.
struct AccountServices {
    RechargeService &recharge;
    CallHistoryService &history;
    SmsService &sms;
    CallerIdService &callerId;
    std::function<void(const QString &balance)> showBalance;
};

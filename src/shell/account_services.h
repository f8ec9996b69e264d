#pragma once

#include <QString>

#include <functional>

class CallHistoryService;
class RechargeService;
class SmsService;

// The account services the tabs act through, and the header's balance they update.
struct AccountServices {
    RechargeService &recharge;
    CallHistoryService &history;
    SmsService &sms;
    std::function<void(const QString &balance)> showBalance;
};

#pragma once

class ActivityLog;
class ApiRequester;
class Configuration;
struct DeploymentConfig;
struct ProcessState;

// What every part of the API client works with.
struct ApiContext {
    ProcessState &state;
    const ActivityLog &log;
    Configuration &configuration;
    const DeploymentConfig &deployment;
    ApiRequester &requester;
};

#include "LoginReply.h"

LoginReply LoginReply::read (const HttpResponse& r)
{
    LoginReply reply;
    switch (r.status)
    {
        case 200:
        {
            if (! r.opened)
            {
                reply.outcome = "Parsing Error";
                break;
            }
            juce::var json;
            if (juce::JSON::parse (r.body, json).failed())
                break;   // the outcome stays empty
            const auto sessionId = json.getProperty ("sessionId", {}).toString();
            if (sessionId.isEmpty())
            {
                reply.outcome = "WrongCredential";
                break;
            }
            const auto user = json.getProperty ("user", {});
            const auto loginId = user.getProperty ("loginId", {}).toString();
            if (loginId.isEmpty() || user.getProperty ("emailAddress", {}).toString().isEmpty()
                || user.getProperty ("screenName", {}).toString().isEmpty())
            {
                reply.outcome = "An error occurred: token missing";
                break;
            }
            reply.outcome = "LoginOK";
            reply.loginId = loginId;
            break;
        }
        case 401: reply.outcome = "An error occurred: unauthorized request"; break;
        case 404: reply.outcome = "An error occurred: service cannot be found in the cloud"; break;
        case 500: reply.outcome = "Database connection error occurred in cloud."; break;
        default:
            reply.outcome = "An error occurred! status code: " + juce::String (r.status);
            reply.unreachable = ! r.opened && r.status == 0;
            break;
    }
    return reply;
}

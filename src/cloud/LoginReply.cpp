/*
 * Turns the raw reply to a login into an outcome text, a login id and an unreachable flag. Each
 * check returns or breaks out with its own outcome, so the order matters: a cut body is turned
 * away before its status counts, and the text is checked before it is parsed. The login id is
 * filled in at the last step alone, together with "LoginOK".
 */
#include "LoginReply.h"

#include "outside/OutsideJson.h"

LoginReply LoginReply::read (const HttpResponse& r)
{
    LoginReply reply;
    if (r.opened && ! r.complete)
    {
        // A reply cut short (too slow, too large, broken) is no answer.
        reply.outcome = "An error occurred! status code: " + juce::String (r.status);
        // A reply that was too large or was stopped by request does not count as unreachable: the
        // server could be reached.
        reply.unreachable = r.cut == HttpResponse::Cut::deadline || r.cut == HttpResponse::Cut::broken;
        return reply;
    }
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
            // This goes before the parser, so that text too large or too deeply nested never gets
            // into it.
            if (const auto checked = OutsideJson::check (r.body); checked.failed())
            {
                juce::Logger::writeToLog ("Refusing the login reply: " + checked.getErrorMessage());
                break;   // the outcome stays empty, as for any text that is no JSON
            }
            if (juce::JSON::parse (r.body, json).failed())
                break;   // the outcome stays empty
            // A missing property reads as an empty text, so the reply {} ends as "WrongCredential"
            // and not as a parsing error.
            const auto sessionId = json.getProperty ("sessionId", {}).toString();
            if (sessionId.isEmpty())
            {
                reply.outcome = "WrongCredential";
                break;
            }
            // Without a user object all three texts below are empty. The mail address and screen
            // name must be present, but are not kept.
            const auto user = json.getProperty ("user", {});
            const auto loginId = user.getProperty ("loginId", {}).toString();
            if (loginId.isEmpty() || user.getProperty ("emailAddress", {}).toString().isEmpty()
                || user.getProperty ("screenName", {}).toString().isEmpty())
            {
                reply.outcome = "An error occurred: token missing";
                break;
            }
            if (! isPlainLoginId (loginId))
            {
                // It would be stored in the settings file and sent with every request.
                juce::Logger::writeToLog ("Refusing the login reply: the login id is not a plain id of at most "
                                          + juce::String (kMaxLoginIdLength) + " characters");
                reply.outcome = "An error occurred: invalid login id";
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

bool LoginReply::isPlainLoginId (const juce::String& id)
{
    if (id.isEmpty() || id.length() > kMaxLoginIdLength)
        return false;
    // The loop sees whole characters, not bytes: 0x21 to 0x7E pass, while a blank, a line break or
    // an accented letter such as 0xE9 fails.
    for (auto c : id)
        if (c <= 0x20 || c >= 0x7F)
            return false;
    return true;
}

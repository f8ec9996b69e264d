/*
 * Serves a sign-up form: it fetches the country and language choices, checks the form and
 * registers the account. fetchLanguages and fetchCountries differ only in what they pass to
 * fetchList, which walks one endpoint list and falls back to a built-in list when no endpoint
 * answers. registerUser builds the query string itself and gives WalkEndpoints a callback that
 * signs and sends each endpoint's address. Every request clears ProcessState::LastErrorCode first.
 * Each also checks the shutdown flag before the walk's result, so an ending program gets an
 * abandoned result and nothing else.
 */
#include "sign_up.h"

#include "api/endpoint_lists.h"
#include "api/endpoint_walk.h"
#include "api/signed_api.h"
#include "core/activity_log.h"
#include "core/process_state.h"
#include "core/url_encode.h"

namespace {

// Each literal becomes a QString read as Latin-1, kept in the order given.
QStringList fromLatin1(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QLatin1String(text);
    return list;
}

} // namespace

SignUpService::SignUpService(ApiContext &context, SignedApi &signedApi)
    : m_context(context)
    , m_signedApi(signedApi)
{
}

const QStringList &SignUpService::builtInLanguages()
{
    // The function-local static is built once, on the first call, and every caller shares the same
    // list by reference.
    static const QStringList languages = fromLatin1({
        "Arabic", "Bengali", "Chinese",   "Croatian", "English",    "France",   "German",
        "Hindi",  "Italian", "Kurdish",   "Nepali",   "Pashto",     "Portugal", "Russian",
        "Somali", "Spanish", "Ukrainian", "Urdu",     "Vietnamese",
    });
    return languages;
}

const QStringList &SignUpService::builtInCountries()
{
    // This list is used whole as the country choices whenever the countries endpoints give no
    // answer.
    static const QStringList countries = fromLatin1({
        "Afghanistan",
        "Albania",
        "Algeria",
        "American Samoa",
        "Andorra",
        "Angola",
        "Anguilla",
        "Antigua & Barbuda",
        "Argentina",
        "Armenia",
        "Aruba",
        "Australia",
        "Austria",
        "Azerbaijani Rep.",
        "Bahamas",
        "Bahrain",
        "Bangladesh",
        "Barbados",
        "Belarus",
        "Belgium",
        "Belize",
        "Benin",
        "Bermuda",
        "Bhutan",
        "Bolivia",
        "Bosnia & Herzegovina",
        "Botswana",
        "Brazil",
        "British Indian Ocean Territory",
        "Brunei",
        "Bulgaria",
        "Burkina Faso",
        "Burundi",
        "Cambodia",
        "Cameroon",
        "Canada",
        "Cape Verde",
        "Cayman Islands",
        "Central African Rep",
        "Chad",
        "Chile",
        "China",
        "Christmas Islands",
        "Cocos Isl.",
        "Colombia",
        "Congo",
        "Cook Islands",
        "Costa Rica",
        "Cote D Ivoire",
        "Croatia",
        "Cuba",
        "Cyprus [Greek]",
        "Czech Rep.",
        "Denmark",
        "Djibouti",
        "Dominica",
        "Dominican Republic",
        "Ecuador",
        "Egypt",
        "El Salvador",
        "Equatorial Guinea",
        "Eritrea",
        "Estonia",
        "Ethiopia",
        "Falkland Islands",
        "Fiji Islands",
        "Finland",
        "France",
        "French Guiana",
        "French Polynesia",
        "Gabon",
        "Gambia",
        "Georgia",
        "Germany",
        "Ghana",
        "Gibraltar",
        "Greece",
        "Greenland",
        "Grenada",
        "Guadeloupe",
        "Guam",
        "Guatemala",
        "Guinea",
        "Guinea-Bissau",
        "Guyana",
        "Haiti",
        "Honduras",
        "Hong Kong",
        "Hungary",
        "Iceland",
        "India",
        "Indonesia",
        "Iran",
        "Iraq",
        "Ireland",
        "Israel",
        "Italy",
        "Jamaica",
        "Japan",
        "Jordan",
        "Kazakhstan",
        "Kenya",
        "Kiribati",
        "Korea South-Mobile",
        "Kuwait",
        "Kyrgyzstan",
        "Latvia",
        "Lebanon",
        "Lesotho",
        "Liberia",
        "Libya",
        "Liechtenstein",
        "Lithuania",
        "Luxembourg",
        "Macau",
        "Macedonia",
        "Madagascar",
        "Malawi",
        "Malaysia",
        "Maldives",
        "Mali",
        "Malta",
        "Marshall Islands",
        "Martinique",
        "Mauritius",
        "Mayotte Island",
        "Mexico",
        "Micronesia",
        "Moldova",
        "Monaco",
        "Mongolia",
        "Montserrat",
        "Morocco",
        "Mozambique",
        "Myanmar",
        "Namibia",
        "Nauru",
        "Nepal",
        "Netherlands",
        "Netherlands Antilles",
        "New Caledonia",
        "New Zealand",
        "Nicaragua",
        "Niger",
        "Nigeria",
        "Norfolk Island",
        "Norway",
        "Oman",
        "Pakistan",
        "Palau",
        "Palestine",
        "Panama",
        "Papua New Guinea",
        "Paraguay",
        "Peru",
        "Philippines",
        "Poland",
        "Portugal",
        "Puerto Rico",
        "Qatar",
        "Romania",
        "Russia",
        "Rwanda",
        "San Marino",
        "Sao Tome & Principe",
        "Saudi Arabia",
        "Senegal",
        "Sierra Leone",
        "Singapore",
        "Slovakia",
        "Slovenia",
        "Solomon Island",
        "South Africa",
        "South Korea",
        "Spain",
        "Sri Lanka",
        "St. Helena",
        "St. Pierre/Miquolon",
        "Sudan",
        "Suriname",
        "Swaziland",
        "Sweden",
        "Switzerland",
        "Syria",
        "Taiwan",
        "Tajikistan",
        "Tanzania",
        "Thailand",
        "Togo",
        "Tonga",
        "Tunisia",
        "Turkey",
        "Turkmenistan",
        "Tuvalu",
        "Uganda",
        "Ukraine",
        "United Arab Emirates",
        "United Kingdom",
        "United States",
        "Uruguay",
        "Uzbekistan",
        "Vanuatu",
        "Venezuela",
        "Vietnam",
        "Wallis & Futuna",
        "Yemen",
        "Yugoslavia",
        "Zaire",
        "Zambia",
        "Zimbabwe",
    });
    return countries;
}

// apiName names the request in the walk, and path is its default path. root is both the node the
// answer must contain and the node whose children become the entries. listName is the list handed
// to ArrangeUrlList. noneFound and unable are the log lines for an answer with no entries.
SignUpService::List SignUpService::fetchList(const char *apiName, const char *path, const char *root,
                                             const char *failedPrefix, const QStringList &urls, const char *listName,
                                             const char *noneFound, const char *unable, const QStringList &builtIn)
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    // Cleared so that the unable line at the end reflects only the error codes of this walk.
    s.LastErrorCode.clear();
    WalkPlan plan;
    plan.apiName = QLatin1String(apiName);
    plan.defaultPath = QLatin1String(path);
    plan.requiredNode = root;
    plan.failedPrefix = QLatin1String(failedPrefix);
    plan.setCodes(5026);
    const WalkResult walk = WalkEndpoints(m_context, m_signedApi, urls, plan);
    List list;
    if (s.ShutdownRequested) {
        list.abandoned = true;
        return list;
    }
    // When no endpoint succeeds the built-in list is copied in and nothing more is logged; the URL
    // list is not rearranged.
    if (!walk.succeeded) {
        list.entries = builtIn;
        return list;
    }
    // Only the first root element's child texts are used; value(0) gives an empty list when there
    // is none.
    list.entries = XmlAnswer(walk.answer).childTexts(root).value(0);
    // An answer with an empty root yields an empty list, not the built-in one. The unable line is
    // logged only when some endpoint left an error code during this walk.
    if (list.entries.isEmpty()) {
        log.LogDebug(QLatin1String(noneFound));
        log.LogDebug(ActivityLog::separator());
        if (!s.LastErrorCode.isEmpty())
            log.LogDebug(QLatin1String(unable));
    } else {
        // Only a non-empty list passes the endpoint that gave it to ArrangeUrlList.
        ArrangeUrlList(s, log, QLatin1String(listName), walk.url);
    }
    return list;
}

SignUpService::List SignUpService::fetchLanguages()
{
    return fetchList("GETLANGUAGES", "/norvel/getlanguages", "//languages", "Get Languages API failed. (",
                     m_context.state.GetLanguagesUrls, "GETLANGUAGES", "No languages found",
                     "---------------------UNABLE TO RETRIEVE LANGUAGE LIST-------------------", builtInLanguages());
}

SignUpService::List SignUpService::fetchCountries()
{
    return fetchList("GETCOUNTRIES", "/norvel/getcountries", "//countries", "Get Countries API failed. (",
                     m_context.state.GetCountriesUrls, "GETCOUNTRIES", "No countries found",
                     "---------------------UNABLE TO RETRIEVE COUNTRY LIST-------------------", builtInCountries());
}

// The checks run in the form's order and the first failure wins. With password "a", confirmation
// "b" and no country, the result is "Passwords do not match" on txt_confirmPassword. mobilePhone
// has no check at all.
std::optional<SignUpService::Refusal> SignUpService::check(const Form &form)
{
    if (form.userName.isEmpty())
        return Refusal{QStringLiteral("Please Enter Username"), "txt_username"};
    if (form.email.isEmpty())
        return Refusal{QStringLiteral("Please Enter Email Address"), "txt_email"};
    if (form.password.isEmpty())
        return Refusal{QStringLiteral("Please Enter Password"), "txt_password"};
    if (form.confirmation.isEmpty())
        return Refusal{QStringLiteral("Please Confirm Password"), "txt_confirmPassword"};
    // An empty confirmation and a mismatched one both put the focus on the same field.
    if (form.password != form.confirmation)
        return Refusal{QStringLiteral("Passwords do not match"), "txt_confirmPassword"};
    if (form.country.isEmpty())
        return Refusal{QStringLiteral("Please select your country."), "cboCountry"};
    if (form.language.isEmpty())
        return Refusal{QStringLiteral("Please select your language."), "cboLanguage"};
    // The terms box is checked last, after every text field has passed.
    if (!form.termsAccepted)
        return Refusal{QStringLiteral("You must agree to the terms of use by selecting the provided checkbox."),
                       "chkTOS"};
    return std::nullopt;
}

SignUpService::Registration SignUpService::registerUser(const Form &form)
{
    ProcessState &s = m_context.state;
    const ActivityLog &log = m_context.log;
    s.LastErrorCode.clear();
    // Each value is trimmed before URL encoding, so a password typed as "ab " passes check against
    // a confirmation of "ab " and is sent as "ab".
    const auto value = [](const QString &text) {
        return UrlEncodeText(text.trimmed());
    };
    // The query is built once and appended to every endpoint, so each try sends the same fields in
    // this order. mobilephone is always present, as an empty value when nothing was typed.
    const QString query = QStringLiteral("?newusername=") + value(form.userName) + QStringLiteral("&newpassword=") +
                          value(form.password) + QStringLiteral("&email=") + value(form.email) +
                          QStringLiteral("&country=") + value(form.country) + QStringLiteral("&language=") +
                          value(form.language) + QStringLiteral("&mobilephone=") + value(form.mobilePhone);
    WalkPlan plan;
    plan.apiName = QStringLiteral("REGISTERUSER");
    plan.defaultPath = QStringLiteral("/norvel/register_user");
    plan.requiredNode = "//register_user/accountnumber";
    // Only the endpoint that registered the account moves to the front.
    plan.listName = QStringLiteral("REGISTERUSER");
    plan.failedPrefix = QStringLiteral("Register User API failed. (");
    plan.setCodes(5016);
    // An account that may have been made is not made again elsewhere.
    plan.retryAfterDelivery = false;
    // This overload of WalkEndpoints takes a callback instead of SignedApi. For each endpoint the
    // callback appends the query to the URL and calls SetRequestHa2 with that address and the
    // default path. It then calls SignedApiCall with the same address and the API name.
    const WalkResult walk =
        WalkEndpoints(m_context, s.RegisterUserUrls, plan, [this, &plan, &query](const QString &url) {
            const QString address = url + query;
            m_signedApi.SetRequestHa2(address, plan.defaultPath);
            return m_signedApi.SignedApiCall(address, plan.apiName);
        });
    Registration registration;
    // An ending program gets abandoned and no account number, even when the walk succeeded.
    if (s.ShutdownRequested) {
        registration.abandoned = true;
        return registration;
    }
    // The account number is trimmed; on failure it stays empty and the unable line is logged
    // instead.
    if (walk.succeeded)
        registration.accountNumber = XmlAnswer(walk.answer).text("//register_user/accountnumber").trimmed();
    else
        log.LogDebug(QStringLiteral("---------------------UNABLE TO REGISTER NEW USER-------------------"));
    // errorText is copied from the walk whether or not it succeeded.
    registration.errorText = walk.refusal;
    log.LogDebug(ActivityLog::separator());
    return registration;
}

/*
 * Holds the table of scam phrases that the message check searches for, each row giving a lowercase
 * phrase, a category, a weight and an explanation. The message check lowercases the message, adds
 * a row's weight and explanation for every row whose phrase it finds, and keeps its category. The
 * financial, tech_support, romance and authority categories also select the top band's advice.
 * Explanations shared by several rows are named constants. Texts that embed a host name are joined
 * at compile time by Joined, so the whole array is a constant expression and is filled in before
 * any code runs.
 */
#include "scanner/scam_phrases.h"

namespace scanner {
namespace {

// Shared by the four rows for "act now", "act immediately", "immediate action required" and
// "urgent action required". Each finding appends its own matched phrase, so those rows remain
// distinguishable in the output.
constexpr std::string_view UrgencyPressure =
    "Urgency pressure — scammers rush you to skip thinking";
// Shared by the "expires today" and "time is running out" rows.
constexpr std::string_view ArtificialDeadline = "Artificial deadline — a pressure tactic";
// Shared by the "million usd" and "million dollars" rows, which carry weights 20 and 18.
constexpr std::string_view PromisesMillions = "Promises millions — a classic advance-fee lure";
// Shared by all five secrecy rows, whose weights range from 10 to 14.
constexpr std::string_view DemandsSecrecy = "Demands secrecy — scammers isolate victims";

// First part of MonetaryAuthorityClaim; the text ends with "via " because the host constant is
// joined directly after it, with no separator added.
constexpr std::string_view MonetaryAuthorityClaimStart = "Claims to be MAS — verify via ";
// First part of TaxRefundClaim, followed directly by the tax-authority host constant.
constexpr std::string_view TaxRefundClaimStart =
    "Claims IRAS refund — IRAS never texts links; verify on ";
// PayoutClaim has three parts: this start, the payout-agency host constant, then PayoutClaimEnd.
constexpr std::string_view PayoutClaimStart = "Fake CDAC payout — verify on ";
// The leading space separates the host from the word after it, because Joined inserts nothing
// between parts.
constexpr std::string_view PayoutClaimEnd = " directly";

// Texts joined at compile time, so the whole table is constant data, ready before any code
// that runs during start-up reads it.
template <const std::string_view&... parts>
struct Joined {
  // The total length is a fold over the parts. A unary fold over + is ill-formed for an empty
  // pack, so every use must name at least one part.
  static constexpr std::size_t size = (parts.size() + ...);
  // The lambda is evaluated at compile time, so the joined characters are stored in the program's
  // constant data. Each distinct list of parts is its own instantiation with its own array.
  static constexpr std::array<char, size> characters = [] {
    // The array is value-initialised first; the loop then writes every element, since the part
    // sizes add up to exactly size.
    std::array<char, size> out{};
    std::size_t at = 0;
    // The parts are copied into an initializer list of views and walked in template-argument
    // order, so the text reads in the order the parts are listed.
    for (std::string_view part : {parts...}) {
      for (char c : part) out[at++] = c;
    }
    // There is no terminating NUL character; text below carries the length explicitly instead.
    return out;
  }();
  // Views the static array of this instantiation. That array lives for the whole program, so the
  // view never dangles, and the table's rows can hold it like any string literal.
  static constexpr std::string_view text{characters.data(), size};
};

// Used as the explanation of the "mas (monetary authority" row, whose finding then names the host
// to verify with.
constexpr std::string_view MonetaryAuthorityClaim =
    Joined<MonetaryAuthorityClaimStart, MonetaryAuthorityHost>::text;
// Used as the explanation of the "iras tax refund" row.
constexpr std::string_view TaxRefundClaim = Joined<TaxRefundClaimStart, TaxAuthorityHost>::text;
// Used as the explanation of the "cdac payout" row, and reads start, host, then " directly".
constexpr std::string_view PayoutClaim =
    Joined<PayoutClaimStart, PayoutAgencyHost, PayoutClaimEnd>::text;

}  // namespace

// clang-format off
constexpr std::array<ScamPhrase, ScamPhraseCount> ScamPhraseTable = {{
    {"act now", "urgency", 8, UrgencyPressure},
    {"act immediately", "urgency", 10, UrgencyPressure},
    {"immediate action required", "urgency", 12, UrgencyPressure},
    {"urgent action required", "urgency", 12, UrgencyPressure},
    {"last chance", "urgency", 8, "Last-chance pressure — scammers invent deadlines to rush you"},
    {"expires today", "urgency", 8, ArtificialDeadline},
    {"time is running out", "urgency", 8, ArtificialDeadline},
    {"do not delay", "urgency", 6, "Pressure to act before you think"},
    {"final notice", "urgency", 10, "Fake final-notice pressure"},
    {"your account will be closed", "urgency", 12, "Threatens to close your account — a scare tactic to force a quick reply"},
    {"your account will be suspended", "urgency", 12, "Threatens account suspension — a scare tactic to force a quick reply"},
    {"we will freeze your account", "urgency", 14, "Threatens to freeze your account — real banks don't threaten by message"},
    {"verify your account", "credential", 15, "Asks you to 'verify' — classic credential harvest"},
    {"verify your identity", "credential", 15, "Asks you to verify your identity — a credential-harvesting lure"},
    {"confirm your identity", "credential", 14, "Asks you to confirm your identity — a credential-harvesting lure"},
    {"update your password", "credential", 12, "Asks you to update your password — often leads to a fake login page"},
    {"unusual activity detected", "credential", 14, "Claims unusual activity — a fake security alert to get your login"},
    {"suspicious login attempt", "credential", 14, "Claims a suspicious login — a fake security alert to get your login"},
    {"your account has been compromised", "credential", 16, "Claims account compromised — a phishing lure"},
    {"click here to verify", "credential", 15, "'Click here to verify' — the link leads to a fake login page"},
    {"sign in to confirm", "credential", 14, "Asks you to sign in to confirm — the link leads to a fake login page"},
    {"gift card", "financial", 20, "Asks for gift cards — a hallmark of scams"},
    {"itunes gift card", "financial", 22, "iTunes gift card payment — almost always a scam"},
    {"google play gift card", "financial", 22, "Google Play gift card payment — almost always a scam"},
    {"steam gift card", "financial", 22, "Steam gift card payment — almost always a scam"},
    {"amazon gift card", "financial", 22, "Amazon gift card payment — almost always a scam"},
    {"wire transfer", "financial", 20, "Asks for a wire transfer — hard to trace or reverse"},
    {"western union", "financial", 20, "Western Union transfer — money sent this way is rarely recovered"},
    {"moneygram", "financial", 20, "MoneyGram transfer — money sent this way is rarely recovered"},
    {"send money", "financial", 12, "Direct request to send money"},
    {"bitcoin payment", "financial", 18, "Asks for Bitcoin payment — crypto payments cannot be reversed"},
    {"cryptocurrency", "financial", 10, "Mentions cryptocurrency — a common scam payment method"},
    {"cash app", "financial", 12, "Cash App payment request"},
    {"paypal friend and family", "financial", 18, "PayPal 'friends & family' — removes buyer protection"},
    {"reload the money", "financial", 14, "Asks you to reload money — a prepaid-card scam pattern"},
    {"processing fee", "financial", 14, "Asks for a processing fee — an advance-fee pattern"},
    {"release fee", "financial", 14, "Asks for a release fee — an advance-fee pattern"},
    {"tax fee", "financial", 12, "Asks for a tax fee up front — an advance-fee pattern"},
    {"transfer fee", "financial", 12, "Asks for a transfer fee — an advance-fee pattern"},
    {"this is the irs", "authority", 25, "Impersonates the IRS — a common scam"},
    {"internal revenue service", "authority", 20, "Invokes the tax authority — scammers impersonate it to scare you"},
    {"hmrc", "authority", 22, "Impersonates HMRC — a common tax-refund scam"},
    {"social security administration", "authority", 22, "Impersonates the Social Security Administration — a common scam"},
    {"social security number", "authority", 10, "Asks about your Social Security number — an identity-theft lure"},
    {"police department", "authority", 18, "Claims to be the police — real police don't demand action by message"},
    {"fbi", "authority", 18, "Claims to be the FBI — a common impersonation scam"},
    {"bank fraud department", "authority", 20, "Claims to be your bank's fraud team — verify by calling the number on your card"},
    {"microsoft support", "authority", 22, "Claims to be Microsoft support — Microsoft never contacts you first"},
    {"apple support", "authority", 20, "Claims to be Apple support — Apple never contacts you first"},
    {"amazon security", "authority", 20, "Claims to be Amazon security — a common impersonation lure"},
    {"singapore police force", "authority", 20, "Claims to be SPF — scammers spoof this; call 999 to verify"},
    {"mas (monetary authority", "authority", 20, MonetaryAuthorityClaim},
    {"dear beneficiary", "advance_fee", 30, "'Dear Beneficiary' — a classic advance-fee / inheritance scam opening"},
    {"dear friend", "advance_fee", 10, "Generic 'Dear friend' greeting — a mass-mailed scam opening"},
    {"dear beloved", "advance_fee", 25, "'Dear beloved' — a classic advance-fee scam opening"},
    {"inheritance", "advance_fee", 18, "Mentions an inheritance — a classic advance-fee lure"},
    {"next of kin", "advance_fee", 20, "'Next of kin' claim — a classic inheritance scam"},
    {"lottery winner", "advance_fee", 25, "Claims you won a lottery — you cannot win one you never entered"},
    {"you have won", "advance_fee", 14, "Claims you have won something — a prize-scam lure"},
    {"you've been selected", "advance_fee", 14, "Claims you've been selected — a prize-scam lure"},
    {"claim your prize", "advance_fee", 18, "Asks you to claim a prize — a fee or your details come next"},
    {"foreign bank", "advance_fee", 18, "Mentions a foreign bank — an advance-fee transfer pattern"},
    {"transfer of funds", "advance_fee", 14, "Talks of a transfer of funds — an advance-fee pattern"},
    {"million usd", "advance_fee", 20, PromisesMillions},
    {"million dollars", "advance_fee", 18, PromisesMillions},
    {"i love you and i trust you", "romance", 25, "Love-bombing + trust appeal — a romance-scam pattern"},
    {"send me money for", "romance", 22, "Asks you to send money for something — a romance-scam request"},
    {"i'm stuck overseas", "romance", 22, "Claims to be stuck overseas — a romance / emergency scam story"},
    {"my flight got cancelled", "romance", 20, "Cancelled-flight story — a romance-scam excuse to ask for money"},
    {"i need your help urgently", "romance", 18, "Urgent plea for help — an emotional-pressure tactic"},
    {"don't tell anyone about us", "romance", 20, "Asks to keep the relationship secret — a romance-scam pattern"},
    {"i am in the military", "romance", 18, "Claims to be in the military — a common romance-scam persona"},
    {"peacekeeping mission", "romance", 18, "Claims a peacekeeping mission — a common romance-scam persona"},
    {"your computer is infected", "tech_support", 25, "Claims your computer is infected — a tech-support scam"},
    {"we detected a virus", "tech_support", 22, "Claims a virus was detected — a tech-support scam"},
    {"call this number immediately", "tech_support", 22, "Urges you to call a number at once — a tech-support scam"},
    {"remote access", "tech_support", 18, "Asks for remote access — it hands a stranger control of your device"},
    {"teamviewer", "tech_support", 18, "Mentions TeamViewer — remote-control tools are a tech-support scam staple"},
    {"anydesk", "tech_support", 18, "Mentions AnyDesk — remote-control tools are a tech-support scam staple"},
    {"error code", "tech_support", 8, "Quotes an error code — a tech-support scam prop"},
    {"windows has been blocked", "tech_support", 25, "'Windows has been blocked' — a tech-support scam popup"},
    {"package on hold", "shipping", 15, "Claims a package is on hold — a delivery-scam lure"},
    {"customs fee", "shipping", 15, "Asks for a customs fee — a delivery-scam payment trick"},
    {"delivery failed", "shipping", 12, "Claims a delivery failed — a delivery-scam lure"},
    {"re-delivery fee", "shipping", 15, "Asks for a re-delivery fee — a delivery-scam payment trick"},
    {"usps", "shipping", 8, "Mentions USPS — verify in the official USPS app"},
    {"fedex", "shipping", 8, "Mentions FedEx — verify in the official FedEx app"},
    {"dhl", "shipping", 6, "Mentions DHL — verify on the official DHL website"},
    {"work from home", "job", 10, "Work-from-home offer — a common job-scam lure"},
    {"earn $", "job", 12, "Promises easy earnings — a job-scam lure"},
    {"no experience needed", "job", 10, "'No experience needed' — a job-scam lure"},
    {"data entry", "job", 8, "Data-entry job offer — a common job-scam lure"},
    {"payment processor", "job", 14, "'Payment processor' role — a money-mule pattern"},
    {"reshipping", "job", 18, "Reshipping job — a money-mule / stolen-goods pattern"},
    {"you are hired", "job", 12, "Hired without an interview — a job-scam pattern"},
    {"guaranteed returns", "investment", 22, "'Guaranteed returns' — no legitimate investment guarantees returns"},
    {"risk-free investment", "investment", 22, "'Risk-free investment' — every real investment carries risk"},
    {"double your money", "investment", 22, "Promises to double your money — a classic investment scam"},
    {"insider information", "investment", 20, "Offers insider information — a fraud or pump-and-dump pattern"},
    {"crypto opportunity", "investment", 14, "Crypto 'opportunity' — a common investment-scam pitch"},
    {"passive income", "investment", 10, "Promises passive income — a common investment-scam pitch"},
    {"keep this confidential", "secrecy", 14, DemandsSecrecy},
    {"don't tell anyone", "secrecy", 14, DemandsSecrecy},
    {"this is private", "secrecy", 10, DemandsSecrecy},
    {"between us only", "secrecy", 12, DemandsSecrecy},
    {"do not discuss this", "secrecy", 12, DemandsSecrecy},
    {"i want to share my trading", "pig_butchering", 22, "Shares 'trading success' — pig-butchering opener"},
    {"my mentor taught me", "pig_butchering", 20, "Credits a trading 'mentor' — a pig-butchering pattern"},
    {"profit guarantee", "pig_butchering", 25, "Guarantees profit — no real trading platform does"},
    {"withdraw your earnings", "pig_butchering", 18, "Talks of withdrawing earnings — fake platforms block withdrawals"},
    {"deposit more to unlock", "pig_butchering", 22, "Deposit more to unlock withdrawal — advance-fee crypto scam"},
    {"usdt platform", "pig_butchering", 16, "USDT trading platform — a common pig-butchering vehicle"},
    {"add me on whatsapp for trading", "pig_butchering", 20, "Moves you to WhatsApp for trading — a pig-butchering pattern"},
    {"earn by liking", "task_scam", 20, "'Earn by liking videos/products' — a task scam"},
    {"daily commission", "task_scam", 18, "Promises a daily commission — a task-scam lure"},
    {"complete the task to get paid", "task_scam", 20, "Pay for completing tasks — a task-scam pattern"},
    {"upgrade to vip", "task_scam", 16, "Asks you to upgrade to VIP — task scams make you pay to earn"},
    {"prepaid task", "task_scam", 18, "Prepaid tasks — task scams make you pay first"},
    {"hi, i have changed my number", "impersonation", 22, "'Changed my number' — WhatsApp impersonation scam"},
    {"save my new number", "impersonation", 18, "Asks you to save a new number — an impersonation-scam opener"},
    {"i need you to help me with a payment", "impersonation", 22, "Asks for help with a payment — an impersonation-scam request"},
    {"can you make a payment on my behalf", "impersonation", 24, "Asks you to pay on their behalf — an impersonation-scam request"},
    {"i can't access my bank", "impersonation", 18, "Claims no access to their bank — an excuse to make you pay"},
    {"iras tax refund", "authority", 20, TaxRefundClaim},
    {"you are entitled to a tax refund", "authority", 22, "Promises a tax refund — a lure to collect your bank details"},
    {"gst voucher", "authority", 14, "Mentions GST Vouchers — government payouts never need your login by message"},
    {"cdac payout", "authority", 16, PayoutClaim},
    {"government payment scheme", "authority", 18, "Government payment scheme — officials never ask for your details by message"},
    {"scan this qr code to claim", "phishing", 18, "QR code to 'claim' something — could lead to credential phishing"},
    {"click the link below to unsubscribe", "phishing", 12, "'Unsubscribe' link — confirms your number is live"},
    {"your parcel will be returned", "shipping", 16, "'Parcel will be returned' with a link — a smishing scam"},
    {"update your parcel delivery", "shipping", 14, "Asks you to update your parcel delivery — a smishing scam"},
}};
// clang-format on

}  // namespace scanner

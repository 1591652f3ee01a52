// The history record of a finished link, message, conversation or password check: the values
// sent with `log_scan_event`, from the field's text when the reply arrives and the reply.

// A message is recorded by its head only.
export const MessageTargetLength = 60;

// The first 60 UTF-16 code units of the message as typed. A cut between the two halves of a
// surrogate pair would leave a lone half, which no UTF-8 JSON text can carry and the back end
// refuses, so the record would be lost: the cut then keeps 59 units.
export function message_target(text) {
  const head = text.slice(0, MessageTargetLength);
  const last = head.charCodeAt(head.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? head.slice(0, -1) : head;
}

// A password is never recorded: the record names no password and scores the risk, which is
// the opposite of the strength.
export const RedactedPassword = '(redacted)';
export const SafePasswordScore = 60;

export const CheckRecords = {
  link: (text, result) => ({
    eventType: 'url',
    target: text,
    riskScore: result.risk_score,
    safe: result.safe
  }),
  message: (text, result) => ({
    eventType: 'message',
    target: message_target(text),
    riskScore: result.risk_score,
    safe: result.safe
  }),
  conversation: (_text, result) => ({
    eventType: 'thread',
    target: `Thread with ${result.messages_parsed} messages`,
    riskScore: result.risk_score,
    safe: result.safe
  }),
  password: (_text, result) => ({
    eventType: 'password',
    target: RedactedPassword,
    riskScore: 100 - result.score,
    safe: result.score >= SafePasswordScore
  })
};

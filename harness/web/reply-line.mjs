// One reply of the browser driver as the line it writes: JSON of well-formed
// text only. A page's broken text may hold a lone surrogate, which
// JSON.stringify writes as an escape that strict readers (nlohmann-json, the
// harness's) refuse; it goes as U+FFFD, what the text shows as.
const loneSurrogate = /\p{Cs}/gu;

export const replyLine = (object) =>
  JSON.stringify(object, (key, value) =>
    typeof value === 'string' ? value.replace(loneSurrogate, '\uFFFD') : value) + '\n';

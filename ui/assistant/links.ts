// Splits a reply's text into plain pieces and links. Only https addresses become links: the
// assistant never needs to send the user to an unencrypted page.

export type TextPiece = { kind: 'text'; text: string } | { kind: 'link'; text: string; href: string };

// Either a labelled link "[label](https://…)" or a bare https address; the regex scan takes the
// earliest match of either at each position, and matches never overlap.
const LINK = /\[([^\]\r\n]{1,80})\]\((https:\/\/[^\s)]*)\)|https:\/\/[^\s<>"'()]+/g;
const TRAILING = /[.,!?~]+$/;
const SCHEME = 'https://';

export function splitLinks(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let plainFrom = 0;
  const pushText = (end: number) => {
    if (end > plainFrom) pieces.push({ kind: 'text', text: text.slice(plainFrom, end) });
  };
  for (const match of text.matchAll(LINK)) {
    const start = match.index;
    const label = match[1];
    const labelledHref = match[2];
    if (label !== undefined && labelledHref !== undefined) {
      pushText(start);
      pieces.push({ kind: 'link', text: label, href: labelledHref });
      plainFrom = start + match[0].length;
      continue;
    }
    // Sentence punctuation after an address belongs to the sentence, not to the address.
    const href = match[0].replace(TRAILING, '');
    if (href.length === SCHEME.length) continue;
    pushText(start);
    pieces.push({ kind: 'link', text: decodeForDisplay(href), href });
    plainFrom = start + href.length;
  }
  pushText(text.length);
  return pieces;
}

function decodeForDisplay(href: string): string {
  try {
    return decodeURIComponent(href);
  } catch {
    return href;
  }
}

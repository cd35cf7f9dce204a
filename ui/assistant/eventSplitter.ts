// Cuts a Server-Sent Events text stream into events. Text arrives in arbitrary pieces, so a line
// ending, or the blank line that closes an event, may be split between two pushes.
//
// The stream is read line by line: a blank line closes the event being gathered. That gives the same
// events as cutting the text into blocks at every blank line, without building each block as a string,
// and it keeps only the unfinished line and the current event's fields between pushes.

export interface StreamEvent {
  name: string;
  data: string;
}

const LF = '\n';

export class EventSplitter {
  // The start of a line whose end has not arrived yet.
  private partial = '';
  // A CR that ended the last push: it may be the first half of a CR LF pair.
  private heldCr = false;
  private name = 'message';
  private data = '';
  private dataLines = 0;

  push(input: string): StreamEvent[] {
    let text = input;
    if (this.heldCr) {
      this.heldCr = false;
      if (text.charCodeAt(0) !== 10) text = '\r' + text;
    }
    if (text.indexOf('\r') !== -1) {
      if (text.endsWith('\r')) {
        this.heldCr = true;
        text = text.slice(0, -1);
      }
      text = text.replaceAll('\r\n', LF);
    }

    const events: StreamEvent[] = [];
    let from = 0;
    let end = text.indexOf(LF);
    if (this.partial !== '') {
      if (end < 0) {
        this.partial += text;
        return events;
      }
      const line = this.partial + text.slice(0, end);
      this.partial = '';
      this.line(line, 0, line.length, events);
      from = end + 1;
      end = text.indexOf(LF, from);
    }
    while (end >= 0) {
      this.line(text, from, end, events);
      from = end + 1;
      end = text.indexOf(LF, from);
    }
    if (from < text.length) this.partial = from === 0 ? text : text.slice(from);
    return events;
  }

  private line(text: string, start: number, end: number, events: StreamEvent[]): void {
    if (start === end) {
      // A blank line closes the event; one without data gives nothing.
      if (this.dataLines > 0) events.push({ name: this.name, data: this.data });
      this.name = 'message';
      this.data = '';
      this.dataLines = 0;
    } else if (text.startsWith('data:', start)) {
      // All leading white space goes, not only the one space the format allows.
      let from = start + 5;
      while (from < end && isWhiteSpace(text.charCodeAt(from))) from++;
      const value = text.slice(from, end);
      this.data = this.dataLines === 0 ? value : this.data + LF + value;
      this.dataLines++;
    } else if (text.startsWith('event:', start)) {
      let from = start + 6;
      let to = end;
      while (from < to && isWhiteSpace(text.charCodeAt(from))) from++;
      while (to > from && isWhiteSpace(text.charCodeAt(to - 1))) to--;
      this.name = text.slice(from, to);
    }
    // Comments, id:, retry: and anything else carry nothing this client uses.
  }
}

// The characters String.prototype.trim removes, tested without building a trimmed copy.
function isWhiteSpace(code: number): boolean {
  if (code === 32 || (code >= 9 && code <= 13)) return true;
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

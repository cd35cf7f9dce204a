// Cuts a Server-Sent Events text stream into events. Text arrives in arbitrary pieces, so a line
// ending, or the blank line that closes an event, may be split between two pushes.

export interface StreamEvent {
  name: string;
  data: string;
}

export class EventSplitter {
  // The unfinished block, as pieces: joining them only when a block closes keeps a long event that
  // arrives in many small pushes linear in its length.
  private parts: string[] = [];
  private endsWithLf = false;
  // A CR that ended the last push: it may be the first half of a CR LF pair.
  private heldCr = false;

  push(input: string): StreamEvent[] {
    let text = input;
    if (this.heldCr) {
      this.heldCr = false;
      if (!text.startsWith('\n')) text = '\r' + text;
    }
    if (text.endsWith('\r')) {
      this.heldCr = true;
      text = text.slice(0, -1);
    }
    if (text.includes('\r\n')) text = text.replaceAll('\r\n', '\n');
    if (text === '') return [];

    const events: StreamEvent[] = [];
    let from = 0;
    // The blank line may straddle the pushes: the buffer's last LF and this text's first.
    if (this.endsWithLf && text.startsWith('\n')) {
      const block = this.parts.join('');
      this.closeBlock(block.slice(0, -1), events);
      from = 1;
    }
    for (;;) {
      const end = text.indexOf('\n\n', from);
      if (end < 0) break;
      const block = this.parts.length > 0 ? this.parts.join('') + text.slice(from, end) : text.slice(from, end);
      this.closeBlock(block, events);
      from = end + 2;
    }
    if (from < text.length) {
      this.parts.push(from === 0 ? text : text.slice(from));
      this.endsWithLf = text.endsWith('\n');
    }
    return events;
  }

  private closeBlock(block: string, events: StreamEvent[]): void {
    this.parts = [];
    this.endsWithLf = false;
    const event = parseBlock(block);
    if (event) events.push(event);
  }
}

export function parseBlock(block: string): StreamEvent | null {
  let name = 'message';
  const data: string[] = [];
  for (const line of block.split('\n')) {
    if (line.startsWith('event:')) name = line.slice(6).trim();
    else if (line.startsWith('data:')) data.push(line.slice(5).trimStart());
    // Comments, id:, retry: and anything else carry nothing this client uses.
  }
  return data.length === 0 ? null : { name, data: data.join('\n') };
}

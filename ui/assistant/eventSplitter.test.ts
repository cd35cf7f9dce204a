import { describe, expect, it } from 'vitest';
import { EventSplitter, type StreamEvent } from './eventSplitter';

function split(pushes: string[]): StreamEvent[] {
  const splitter = new EventSplitter();
  return pushes.flatMap((piece) => splitter.push(piece));
}

describe('EventSplitter', () => {
  it.each([
    {
      name: 'a blank line split between two pushes ends the event',
      pushes: ['event: delta\ndata: {"text":"a"}\n', '\nevent: done\ndata: {}\n\n'],
      events: [
        { name: 'delta', data: '{"text":"a"}' },
        { name: 'done', data: '{}' },
      ],
    },
    {
      name: 'CR LF pairs, also split between pushes, count as LF',
      pushes: ['event: a\r\ndata: 1\r', '\n\r', '\ndata: 2\r\n\r\n'],
      events: [
        { name: 'a', data: '1' },
        { name: 'message', data: '2' },
      ],
    },
    {
      name: 'a lone CR is kept as text',
      pushes: ['data: "a\r', 'b"\n\n'],
      events: [{ name: 'message', data: '"a\rb"' }],
    },
    {
      name: 'two data lines are joined with one LF',
      pushes: ['event: x\ndata: [1,\ndata: 2]\n\n'],
      events: [{ name: 'x', data: '[1,\n2]' }],
    },
    {
      name: 'all leading white space after "data:" goes, trailing stays',
      pushes: ['data:    \t{"a":1} \n\ndata:{}\n\n'],
      events: [
        { name: 'message', data: '{"a":1} ' },
        { name: 'message', data: '{}' },
      ],
    },
    {
      name: 'blocks without data, comments, id: and retry: give nothing',
      pushes: ['event: ping\n\n: keep-alive\n\nid: 7\nretry: 10\nevent:  meta \ndata: {}\n\n'],
      events: [{ name: 'meta', data: '{}' }],
    },
    {
      name: 'an unfinished last block is not delivered',
      pushes: ['data: 1\n\ndata: 2\n'],
      events: [{ name: 'message', data: '1' }],
    },
  ])('$name', ({ pushes, events }) => {
    expect(split(pushes)).toEqual(events);
  });

  it('gives the same events wherever the stream is cut', () => {
    const stream =
      'event: meta\r\ndata: {"conversationId":"c1"}\r\n\r\n: note\n\nevent: delta\ndata:  {"text":"안녕\\n"}\n\n' +
      'event: delta\ndata: {"text":"**굵게**"}\n\nevent: done\ndata: {"messageId":"m"}\n\n';
    const whole = split([stream]);
    expect(whole).toHaveLength(4);
    for (let cut = 1; cut < stream.length; cut++) {
      expect(split([stream.slice(0, cut), stream.slice(cut)])).toEqual(whole);
    }
    expect(split([...stream])).toEqual(whole);
  });
});

import { describe, expect, it } from 'vitest';
import { type TextPiece, splitLinks } from './links';

const text = (value: string): TextPiece => ({ kind: 'text', text: value });
const link = (value: string, href: string): TextPiece => ({ kind: 'link', text: value, href });

describe('splitLinks', () => {
  it.each<{ name: string; input: string; pieces: TextPiece[] }>([
    {
      name: 'a labelled https link shows only its label',
      input: '여기 [가계부 보기](https://example.com/a?b=1) 봐',
      pieces: [text('여기 '), link('가계부 보기', 'https://example.com/a?b=1'), text(' 봐')],
    },
    {
      name: 'trailing punctuation after a bare address stays as text',
      input: 'https://example.com/x. 그리고 https://a.io/b?!~ 끝',
      pieces: [
        link('https://example.com/x', 'https://example.com/x'),
        text('. 그리고 '),
        link('https://a.io/b', 'https://a.io/b'),
        text('?!~ 끝'),
      ],
    },
    {
      name: 'percent-encoded Korean shows decoded but opens the raw address',
      input: 'https://ko.wikipedia.org/wiki/%EA%B9%80%EC%B9%98',
      pieces: [link('https://ko.wikipedia.org/wiki/김치', 'https://ko.wikipedia.org/wiki/%EA%B9%80%EC%B9%98')],
    },
    {
      name: 'a broken percent escape shows the raw address',
      input: 'https://a.io/%E0%A4%A',
      pieces: [link('https://a.io/%E0%A4%A', 'https://a.io/%E0%A4%A')],
    },
    {
      name: 'a label of 81 characters is no label; the address inside is linked alone',
      input: `[${'가'.repeat(81)}](https://a.io/x)`,
      pieces: [text(`[${'가'.repeat(81)}](`), link('https://a.io/x', 'https://a.io/x'), text(')')],
    },
    {
      name: 'a label of 80 characters is a label',
      input: `[${'가'.repeat(80)}](https://a.io/x)`,
      pieces: [link('가'.repeat(80), 'https://a.io/x')],
    },
    {
      name: 'http addresses and labelled http links stay plain',
      input: 'http://a.io [x](http://b.io)',
      pieces: [text('http://a.io [x](http://b.io)')],
    },
    {
      name: 'a bare address ends at quotes, brackets and white space',
      input: '"https://a.io/x"<https://b.io>\nhttps://c.io',
      pieces: [
        text('"'),
        link('https://a.io/x', 'https://a.io/x'),
        text('"<'),
        link('https://b.io', 'https://b.io'),
        text('>\n'),
        link('https://c.io', 'https://c.io'),
      ],
    },
    {
      name: 'a label with a line break is not a label',
      input: '[a\nb](https://a.io)',
      pieces: [text('[a\nb]('), link('https://a.io', 'https://a.io'), text(')')],
    },
    {
      name: 'nothing after the scheme is not a link',
      input: 'https://... 끝',
      pieces: [text('https://... 끝')],
    },
    { name: 'plain text is one piece', input: '그냥 말', pieces: [text('그냥 말')] },
  ])('$name', ({ input, pieces }) => {
    expect(splitLinks(input)).toEqual(pieces);
  });
});

import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { MessageArea, RECENT_TURNS } from './MessageArea';
import type { Turn } from './turns';

afterEach(cleanup);

/** `count` user turns of one conversation, `말 0` the oldest; `conversation` tells conversations apart. */
function turns(count: number, conversation = 'a'): Turn[] {
  return Array.from({ length: count }, (_, i) => ({ key: `${conversation}${i}`, role: 'user', text: `말 ${i}` }));
}

const handlers = {
  onSuggest: () => {},
  onDecide: async () => null,
  onRevert: async () => null,
  onForget: async () => null,
};

function area(list: Turn[]) {
  return <MessageArea turns={list} loading={false} vocative={null} {...handlers} />;
}

const drawn = () => [...document.querySelectorAll('.bubble--user')].map((bubble) => bubble.textContent);

describe('a long conversation', () => {
  it('draws its latest turns, and the same number as new ones arrive', () => {
    const long = turns(RECENT_TURNS * 2 + 5);
    const { rerender } = render(area(long));
    expect(drawn()).toHaveLength(RECENT_TURNS);
    expect(drawn().at(-1)).toBe(`말 ${long.length - 1}`);

    const longer = [...long, ...turns(long.length + 3).slice(long.length)];
    rerender(area(longer));
    expect(drawn()).toHaveLength(RECENT_TURNS);
    expect(drawn()[0]).toBe(`말 ${longer.length - RECENT_TURNS}`);
    expect(drawn().at(-1)).toBe(`말 ${longer.length - 1}`);
  });

  it('shows earlier turns a window at a time down to the first, then no more button', () => {
    const long = turns(RECENT_TURNS * 2 + 5);
    render(area(long));
    fireEvent.click(screen.getByRole('button', { name: `이전 대화 ${RECENT_TURNS}개 더 보기` }));
    expect(drawn()).toHaveLength(RECENT_TURNS * 2);
    fireEvent.click(screen.getByRole('button', { name: '이전 대화 5개 더 보기' }));
    expect(drawn()).toEqual(long.map((turn) => turn.text));
    expect(screen.queryByRole('button', { name: /이전 대화/ })).toBeNull();
  });

  it('starts another conversation again from its latest turns', () => {
    const { rerender } = render(area(turns(RECENT_TURNS * 3)));
    fireEvent.click(screen.getByRole('button', { name: /이전 대화/ }));
    expect(drawn()).toHaveLength(RECENT_TURNS * 2);
    rerender(area(turns(RECENT_TURNS * 3, 'b')));
    expect(drawn()).toHaveLength(RECENT_TURNS);
  });

  it('draws a short conversation whole, without the button', () => {
    render(area(turns(3)));
    expect(drawn()).toEqual(['말 0', '말 1', '말 2']);
    expect(screen.queryByRole('button', { name: /이전 대화/ })).toBeNull();
  });
});

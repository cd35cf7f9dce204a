import { renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { DEFAULT_LOOK } from './looks';
import { useReplyAnnouncement } from './replyAnnouncement';
import type { Turn } from './turns';

const user: Turn = { key: 'u', role: 'user', text: '점심 9천원' };
const reply = (text: string, status: 'streaming' | 'done' | 'error'): Turn => ({
  key: 'a',
  role: 'assistant',
  text,
  look: DEFAULT_LOOK,
  status,
});

describe('useReplyAnnouncement', () => {
  it('says nothing of the history or while streaming, then the whole reply once it ends', () => {
    const history = [user, reply('예전 답', 'done')];
    const { result, rerender } = renderHook(({ turns, sending }) => useReplyAnnouncement(turns, sending), {
      initialProps: { turns: history, sending: false },
    });
    expect(result.current).toBe('');

    for (const text of ['기록', '기록했어', '기록했어. 식비 9,000원']) {
      rerender({ turns: [...history, user, reply(text, 'streaming')], sending: true });
      expect(result.current).toBe('');
    }

    rerender({ turns: [...history, user, reply('기록했어. 식비 9,000원', 'done')], sending: false });
    expect(result.current).toBe('기록했어. 식비 9,000원');

    rerender({ turns: [...history, user, reply('아 서버가 나보다 더 누워있네', 'error')], sending: true });
    expect(result.current).toBe('');
    rerender({ turns: [...history, user, reply('아 서버가 나보다 더 누워있네', 'error')], sending: false });
    expect(result.current).toBe('아 서버가 나보다 더 누워있네');
  });
});

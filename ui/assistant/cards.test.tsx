import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ActionCard } from './ActionCard';
import { MemoryNote } from './MemoryNote';
import type { ActionRecord } from './records';

afterEach(cleanup);

const NOW = Date.parse('2025-03-01T12:00:00Z');

function record(fields: Partial<ActionRecord> = {}): ActionRecord {
  return {
    id: 'a1',
    message_id: 'm1',
    kind: 'ledger_entry',
    summary: '점심 김밥\n9,000원',
    status: 'pending',
    expires_at: '2025-03-01T12:30:00Z',
    auto: false,
    decided_at: null,
    ...fields,
  };
}

/** A card operation the test settles by hand, to look at the card while the call runs. */
function deferred() {
  let settle: (result: string | null) => void = () => {};
  const calls: string[] = [];
  const operation = (...args: string[]) => {
    calls.push(args.join(' '));
    return new Promise<string | null>((resolve) => (settle = resolve));
  };
  return { operation, calls, settle: (result: string | null) => act(async () => settle(result)) };
}

describe('ActionCard', () => {
  it('runs one decision at a time and shows its error text', async () => {
    const decide = deferred();
    render(<ActionCard action={record()} now={NOW} onDecide={decide.operation} onRevert={decide.operation} />);
    expect(screen.getByText(/점심 김밥/).textContent).toBe('점심 김밥\n9,000원');

    fireEvent.click(screen.getByRole('button', { name: '저장' }));
    expect(decide.calls).toEqual(['a1 apply']);
    const busy = screen.getByRole('button', { name: '잠깐만…' });
    const cancel = screen.getByRole('button', { name: '취소' });
    expect([busy, cancel].map((button) => (button as HTMLButtonElement).disabled)).toEqual([true, true]);
    fireEvent.click(cancel);
    expect(decide.calls).toHaveLength(1);

    await decide.settle('권한이 없어요');
    expect(screen.getByRole('alert').textContent).toBe('권한이 없어요');
    expect((screen.getByRole('button', { name: '저장' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('an undo answered too late keeps the note and adds the line', async () => {
    const revert = deferred();
    const action = record({ status: 'applied', auto: true, decided_at: '2025-03-01T11:55:00Z' });
    render(<ActionCard action={action} now={NOW} onDecide={revert.operation} onRevert={revert.operation} />);
    fireEvent.click(screen.getByRole('button', { name: '되돌리기' }));
    expect((screen.getByRole('button', { name: '되돌리는 중…' }) as HTMLButtonElement).disabled).toBe(true);
    await revert.settle('10분이 지나서 못 되돌려. 화면에서 고쳐줘');
    expect(screen.getByText('가계부에 적었어')).toBeTruthy();
    expect(screen.getByText('10분이 지나서 못 되돌려. 화면에서 고쳐줘')).toBeTruthy();
    expect(screen.getByRole('button', { name: '되돌리기' })).toBeTruthy();
  });

  it('a record_delete decision reads 지우기, an expired one offers nothing', () => {
    const never = () => new Promise<string | null>(() => {});
    const { rerender } = render(
      <ActionCard action={record({ kind: 'record_delete' })} now={NOW} onDecide={never} onRevert={never} />,
    );
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['지우기', '취소']);
    rerender(<ActionCard action={record({ expires_at: '2025-03-01T11:59:59Z' })} now={NOW} onDecide={never} onRevert={never} />);
    expect(screen.queryAllByRole('button')).toEqual([]);
    expect(screen.getByText('시간이 지나서 닫혔어. 다시 말해줘')).toBeTruthy();
  });
});

describe('MemoryNote', () => {
  it('disables forgetting while it runs and shows a returned error; a deleted note is struck through', async () => {
    const forget = deferred();
    const memory = { id: 'r1', content: '매운 거 좋아함', message_id: 'm1' };
    const { rerender, container } = render(<MemoryNote memory={memory} onForget={forget.operation} />);
    expect(container.textContent).toBe('기억했어 · 매운 거 좋아함지우기');
    fireEvent.click(screen.getByRole('button', { name: '지우기' }));
    expect((screen.getByRole('button', { name: '지우기' }) as HTMLButtonElement).disabled).toBe(true);
    await forget.settle('기억을 지우지 못했어요: 네트워크');
    expect(screen.getByRole('alert').textContent).toBe('기억을 지우지 못했어요: 네트워크');

    rerender(<MemoryNote memory={{ ...memory, deleted: true }} onForget={forget.operation} />);
    expect(container.textContent).toBe('지웠어 · 매운 거 좋아함');
    expect(container.querySelector('s')?.textContent).toBe('매운 거 좋아함');
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('keyboard focus after a call', () => {
  const memory = { id: 'r1', content: '매운 거 좋아함', message_id: 'm1' };
  it.each([
    {
      what: 'a decided card',
      button: '저장',
      draw: (done: boolean, operation: ReturnType<typeof deferred>['operation']) => (
        <ActionCard
          action={done ? record({ status: 'applied', decided_at: '2025-03-01T12:00:00Z' }) : record()}
          now={NOW}
          onDecide={operation}
          onRevert={operation}
        />
      ),
    },
    {
      what: 'a forgotten memory note',
      button: '지우기',
      draw: (done: boolean, operation: ReturnType<typeof deferred>['operation']) => (
        <MemoryNote memory={{ ...memory, deleted: done }} onForget={operation} />
      ),
    },
  ])('returns to $what once its button is gone, so Tab carries on from there', async ({ button, draw }) => {
    const call = deferred();
    const { rerender, container } = render(draw(false, call.operation));
    const pressed = screen.getByRole('button', { name: button });
    pressed.focus();
    fireEvent.click(pressed);
    rerender(draw(true, call.operation));
    await call.settle(null);
    expect(screen.queryByRole('button', { name: button })).toBeNull();
    expect(document.activeElement).toBe(container.firstElementChild);
  });
});

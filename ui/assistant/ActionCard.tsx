import { useState } from 'react';
import { Button } from '../foundation/Button';
import { cardState } from './actionCards';
import { useFocusReturn } from './focusReturn';
import type { Decision } from './chatData';
import type { ActionRecord } from './records';
import type { CardResult } from './useConversation';

export interface ActionCardProps {
  action: ActionRecord;
  /** The clock when the conversation last changed; the card is not redrawn just because time passes. */
  now: number;
  onDecide: (actionId: string, decision: Decision) => CardResult;
  onRevert: (actionId: string) => CardResult;
}

type Busy = Decision | 'revert' | null;

export function ActionCard({ action, now, onDecide, onRevert }: ActionCardProps) {
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  const state = cardState(action, now);
  const focus = useFocusReturn<HTMLDivElement>(busy !== null);

  async function run(kind: Exclude<Busy, null>) {
    focus.hold();
    setBusy(kind);
    setError(null);
    const result = kind === 'revert' ? await onRevert(action.id) : await onDecide(action.id, kind);
    setBusy(null);
    setError(result);
  }

  return (
    <div ref={focus.root} className="action-card" tabIndex={-1}>
      <div className="action-card__summary">{action.summary}</div>
      {state.kind === 'decision' ? (
        <div className="action-card__buttons">
          <Button busy={busy === 'apply'} disabled={busy !== null} onClick={() => void run('apply')}>
            {state.applyLabel}
          </Button>
          <Button variant="weak" busy={busy === 'cancel'} disabled={busy !== null} onClick={() => void run('cancel')}>
            취소
          </Button>
        </div>
      ) : (
        <div className="action-card__note">
          {state.note}
          {state.undo ? (
            <button
              type="button"
              className="action-card__undo"
              disabled={busy === 'revert'}
              onClick={() => void run('revert')}
            >
              {busy === 'revert' ? '되돌리는 중…' : '되돌리기'}
            </button>
          ) : null}
        </div>
      )}
      {error ? (
        <div className="action-card__error" role="alert">
          {error}
        </div>
      ) : null}
    </div>
  );
}

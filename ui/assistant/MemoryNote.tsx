import { useState } from 'react';
import { useFocusReturn } from './focusReturn';
import type { MemoryNote as MemoryNoteRecord } from './turns';
import type { CardResult } from './useConversation';

export interface MemoryNoteProps {
  memory: MemoryNoteRecord;
  onForget: (memoryId: string) => CardResult;
}

export function MemoryNote({ memory, onForget }: MemoryNoteProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const focus = useFocusReturn<HTMLDivElement>(busy);

  if (memory.deleted) {
    return (
      <div ref={focus.root} className="memory-note is-deleted" tabIndex={-1}>
        <span>
          지웠어 · <s>{memory.content}</s>
        </span>
      </div>
    );
  }

  async function handleForget() {
    focus.hold();
    setBusy(true);
    setError(null);
    const result = await onForget(memory.id);
    setBusy(false);
    setError(result);
  }

  return (
    <div ref={focus.root} className="memory-note" tabIndex={-1}>
      <span>기억했어 · {memory.content}</span>
      <button type="button" className="memory-note__forget" disabled={busy} onClick={() => void handleForget()}>
        지우기
      </button>
      {error ? (
        <span className="memory-note__error" role="alert">
          {error}
        </span>
      ) : null}
    </div>
  );
}

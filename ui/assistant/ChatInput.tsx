import { type FormEvent, type KeyboardEvent, type RefObject, useLayoutEffect, useRef } from 'react';
import { Button } from '../foundation/Button';

export const INPUT_LIMIT = 4000;
const MIN_HEIGHT = 48;
const MAX_HEIGHT = 160;

export interface ChatInputProps {
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  sending: boolean;
  /** True while the conversation loads: nothing can be sent into it yet. */
  waiting: boolean;
  placeholder: string;
  /** The text box, for the screen to put the focus back where the hand goes next. */
  boxRef: RefObject<HTMLTextAreaElement | null>;
}

export function ChatInput({ value, onChange, onSubmit, sending, waiting, placeholder, boxRef: box }: ChatInputProps) {
  const composing = useRef(false);

  // The box grows with its content, between one line and a few.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    // The row keeps its height while the box is measured at its natural size; otherwise the message
    // area would grow for that moment and lose its scroll position at the end of the conversation.
    const row = element.parentElement;
    if (row) row.style.minHeight = `${row.offsetHeight}px`;
    element.style.height = 'auto';
    element.style.height = `${Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, element.scrollHeight))}px`;
    if (row) row.style.minHeight = '';
  }, [value]);

  function handleKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (event.key !== 'Enter' || event.shiftKey) return;
    // Enter that completes a Hangul syllable belongs to the input method, not to sending. WebKit ends
    // the composition before this key event arrives, so its 229 key code is checked as well.
    if (event.nativeEvent.isComposing || composing.current || event.keyCode === 229) return;
    event.preventDefault();
    onSubmit();
  }

  function handleSubmit(event: FormEvent) {
    event.preventDefault();
    onSubmit();
  }

  return (
    <form className="chat__input-row" onSubmit={handleSubmit}>
      <textarea
        ref={box}
        className="chat__input"
        rows={1}
        autoFocus
        value={value}
        maxLength={INPUT_LIMIT}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={handleKeyDown}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
      />
      <Button type="submit" busy={sending} disabled={waiting || value.trim() === ''}>
        보내기
      </Button>
    </form>
  );
}

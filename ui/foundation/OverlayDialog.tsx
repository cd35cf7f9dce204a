import {
  useEffect,
  useId,
  useRef,
  useState,
  type MouseEvent,
  type ReactNode,
} from 'react';
import { Chip } from './Chip';
import { cx } from './classes';

export const CLOSE_LABEL = '닫기';

export interface DialogPanelProps {
  title: ReactNode;
  titleId?: string;
  /** Shows the "닫기" chip in the head row. */
  onClose?: () => void;
  className?: string;
  children: ReactNode;
}

/** The dialog box itself: the head row with its title and "닫기", then the content. */
export function DialogPanel({ title, titleId, onClose, className, children }: DialogPanelProps) {
  return (
    <>
      <div className="dialog__head">
        <h2 className="dialog__title" id={titleId}>
          {title}
        </h2>
        {onClose ? (
          <Chip onClick={onClose} data-dialog-close="">
            {CLOSE_LABEL}
          </Chip>
        ) : null}
      </div>
      {children}
    </>
  );
}

export interface OverlayDialogProps {
  title: ReactNode;
  onClose: () => void;
  /**
   * False while the dialog must stay open (a save in flight): a press outside and the Escape key are
   * then ignored. The "닫기" chip stays; callers disable it themselves if they need to.
   */
  dismissible?: boolean;
  className?: string;
  children: ReactNode;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * A modal dialog over a dimmed window. A press that starts and ends on the dimmed area closes it;
 * presses inside the dialog, or a drag that starts inside and ends outside, do not. While open it keeps
 * the keyboard focus inside, and it hands the focus back to where it was when it closes.
 */
export function OverlayDialog({ title, onClose, dismissible = true, className, children }: OverlayDialogProps) {
  const titleId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  const pressStartedOutside = useRef(false);
  // The keyboard is heard on the whole document, so the dialog still answers it after the element that
  // had the focus went away (a deleted row, a button that became disabled) and the focus fell to the page.
  const keys = useRef({ onClose, dismissible });
  keys.current = { onClose, dismissible };

  // Taken while rendering, before a child's autoFocus moves the focus into the dialog.
  const [opener] = useState(() => document.activeElement);

  useEffect(() => {
    const box = dialog.current;
    if (box && !box.contains(document.activeElement)) {
      // The close chip is not where the hand goes next: focused first, Enter would close the dialog.
      const first = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].find(
        (element) => !element.hasAttribute('data-dialog-close'),
      );
      (first ?? box).focus();
    }
    return () => {
      if (opener instanceof HTMLElement) opener.focus();
    };
  }, [opener]);

  useEffect(() => {
    function handleKeyDown(event: KeyboardEvent) {
      const box = dialog.current;
      if (!box) return;
      if (event.key === 'Escape') {
        event.stopPropagation();
        if (keys.current.dismissible) keys.current.onClose();
        return;
      }
      if (event.key !== 'Tab') return;
      const focusable = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const active = document.activeElement;
      if (!first || !last) {
        event.preventDefault();
        box.focus();
      } else if (!box.contains(active)) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      } else if (event.shiftKey && (active === first || active === box)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    }
    document.addEventListener('keydown', handleKeyDown);
    return () => document.removeEventListener('keydown', handleKeyDown);
  }, []);

  function handleMouseDown(event: MouseEvent<HTMLDivElement>) {
    pressStartedOutside.current = event.target === event.currentTarget;
  }

  function handleClick(event: MouseEvent<HTMLDivElement>) {
    const outside = pressStartedOutside.current && event.target === event.currentTarget;
    pressStartedOutside.current = false;
    if (outside && dismissible) onClose();
  }

  return (
    <div className="overlay" onMouseDown={handleMouseDown} onClick={handleClick}>
      <div
        ref={dialog}
        className={cx('dialog', className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <DialogPanel title={title} titleId={titleId} onClose={onClose}>
          {children}
        </DialogPanel>
      </div>
    </div>
  );
}

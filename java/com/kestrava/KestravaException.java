package com.kestrava;

/** A call the core refused or failed: `status` is the C API's code, the message its reason. */
public final class KestravaException extends Exception {
  public static final int INVALID_HANDLE = 1, INVALID_ARGUMENT = 2, BUSY = 3, REFUSED = 4, CALLBACK = 5,
      WRONG_THREAD = 6, FAILED = 7, BUFFER_TOO_SMALL = 8, NO_FRAME = 9;
  public final int status;

  public KestravaException(int status, String message, Throwable cause) {
    super(message, cause);
    this.status = status;
  }
}
